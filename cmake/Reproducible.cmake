# The same source gives the same package, wherever it is built and whoever builds it.
#
# No path of the build machine in the program: the compilers write the source and build
# directories as "." (file names of std::source_location, debug information).
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-ffile-prefix-map=/a=. RAVLO_HAVE_FILE_PREFIX_MAP)
if(RAVLO_HAVE_FILE_PREFIX_MAP)
  # A build directory inside the source directory comes out as "." or as its name, never as a
  # path of the machine, whichever map a compiler takes.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()

# The time written into the package (every file's time in its archives, the archives' own): the
# builder's SOURCE_DATE_EPOCH when set, else the time of the commit being built, else the date
# of the newest release in CHANGELOG.md. CPack reads SOURCE_DATE_EPOCH when it packs; the
# script below sets it there, at cpack time, so that a commit made after configuring counts.
set(RAVLO_RELEASE_EPOCH 0)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ravlo_release_lines
     REGEX "^## \\[[0-9][^]]*\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
if(ravlo_release_lines)
  list(GET ravlo_release_lines 0 ravlo_release_line)
  string(REGEX MATCH "([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" ravlo_date
         "${ravlo_release_line}")
  # Days since 1970-01-01 of a civil date (H. Hinnant's days_from_civil), at 00:00 UTC.
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "1${CMAKE_MATCH_2} - 100")
  math(EXPR d "1${CMAKE_MATCH_3} - 100")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  if(m GREATER 2)
    math(EXPR mp "${m} - 3")
  else()
    math(EXPR mp "${m} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR RAVLO_RELEASE_EPOCH "(${era} * 146097 + ${doe} - 719468) * 86400")
endif()
find_package(Git QUIET)
configure_file(${PROJECT_SOURCE_DIR}/packaging/SourceDateEpoch.cmake.in
               ${PROJECT_BINARY_DIR}/CPackSourceDateEpoch.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackSourceDateEpoch.cmake)
