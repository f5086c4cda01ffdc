# How the program is linked. A check run lasts a few milliseconds, and a dynamically linked
# program spends a good part of them in the loader (finding, mapping and relocating libc and
# libstdc++): by default the program is linked fully static, as a static PIE (-static-pie)
# whenever PIE is wanted, by the hardening or by the distribution's flags. Never with the
# sanitizers or the fuzz targets, whose runtimes want the shared libraries.
# Distributions configure with -DRAVLO_STATIC_RUNTIME=OFF: every library is then linked shared.
# Sets RAVLO_LINKED_STATIC (ON when the program is static) and RAVLO_STATIC_LINK_OPTIONS (how,
# for the test build of the program that must link the same way).
set(RAVLO_LINKED_STATIC OFF)
set(RAVLO_STATIC_LINK_OPTIONS "")
if(RAVLO_STATIC_RUNTIME AND NOT RAVLO_SANITIZE AND NOT RAVLO_TSAN AND NOT RAVLO_FUZZ)
  # -static together with -pie makes a program that cannot start, so a position-independent
  # program is either a static PIE or stays dynamic.
  set(user_link "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  if(RAVLO_PIE OR user_link MATCHES "(^| )-pie( |$)")
    set(candidate -static-pie)
  else()
    set(candidate -static)
  endif()
  # Built and run as the program will be: a toolchain whose static program links but does not
  # start, or starts and prints nothing, is caught here and the program stays dynamic.
  set(probe_compile "")
  if(candidate STREQUAL "-static-pie")
    set(probe_compile -fPIE)
  endif()
  try_run(RAVLO_STATIC_PROBE_RUN RAVLO_STATIC_PROBE_BUILD
          ${PROJECT_BINARY_DIR}/static_probe ${PROJECT_SOURCE_DIR}/cmake/probes/static_program.cpp
          COMPILE_DEFINITIONS ${probe_compile}
          LINK_OPTIONS ${candidate} -pthread
          CMAKE_FLAGS -DCMAKE_CXX_STANDARD=20
          RUN_OUTPUT_VARIABLE probe_output)
  if(RAVLO_STATIC_PROBE_BUILD AND RAVLO_STATIC_PROBE_RUN EQUAL 0
     AND probe_output STREQUAL "started and printed\n")
    set(RAVLO_LINKED_STATIC ON)
    set(RAVLO_STATIC_LINK_OPTIONS ${candidate})
    target_link_options(ravlo PRIVATE ${RAVLO_STATIC_LINK_OPTIONS})
    # The hardening's -pie is not given to it (-static-pie stands for it).
    set_property(TARGET ravlo PROPERTY RAVLO_STATIC ON)
    # Nor does it load the C library's conversion modules (src/platform/host_codepage.cpp).
    target_compile_definitions(ravlo_host PUBLIC RAVLO_BUILT_IN_CONVERSIONS_ONLY)
    message(STATUS "The program is linked ${candidate}")
  else()
    message(STATUS "A ${candidate} program does not build or run here: the program is linked "
                   "dynamically, with libstdc++ and libgcc static")
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-static-libstdc++" RAVLO_HAVE_STATIC_RUNTIME)
    if(RAVLO_HAVE_STATIC_RUNTIME)
      target_link_options(ravlo PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
endif()
