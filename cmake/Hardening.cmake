# Hardened as distributions build their programs. Flags from the environment at the first
# configure (CXXFLAGS, LDFLAGS and, as dpkg-buildflags hands them over, CPPFLAGS) are all used;
# a setting they make either way (-fstack-protector or -fno-stack-protector, -z now or -z lazy,
# a FORTIFY level, PIE or not) is left to them, so they win and nothing is given twice.
# Sets RAVLO_FORTIFIED, which the tests of the installed program read, and RAVLO_PIE.
set(RAVLO_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING "Preprocessor flags (CPPFLAGS at the first configure)")
set(RAVLO_FORTIFIED OFF)
set(RAVLO_PIE OFF)
if(RAVLO_HARDEN)
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  set(user_flags "${CMAKE_CXX_FLAGS} ${RAVLO_CPPFLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  if(NOT user_flags MATCHES "stack-protector")
    check_cxx_compiler_flag(-fstack-protector-strong RAVLO_HAVE_STACK_PROTECTOR)
    if(RAVLO_HAVE_STACK_PROTECTOR)
      add_compile_options(-fstack-protector-strong)
    endif()
  endif()
  if(NOT user_flags MATCHES "stack-clash-protection")
    check_cxx_compiler_flag(-fstack-clash-protection RAVLO_HAVE_STACK_CLASH_PROTECTION)
    if(RAVLO_HAVE_STACK_CLASH_PROTECTION)
      add_compile_options(-fstack-clash-protection)
    endif()
  endif()
  # FORTIFY needs the optimiser (glibc warns without it, and -Werror stops the build); the
  # sanitizers check the same calls and more, and want the plain functions.
  if(user_flags MATCHES "_FORTIFY_SOURCE")
    set(RAVLO_FORTIFIED ON)
  elseif(NOT RAVLO_SANITIZE AND NOT RAVLO_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-D_FORTIFY_SOURCE=2)
    set(RAVLO_FORTIFIED ON)
  endif()
  # Position-independent programs: their static libraries too are built with -fPIE (what
  # POSITION_INDEPENDENT_CODE would give them, -fPIC, lets GCC inline less). Shared libraries
  # (a test shim) keep the -fPIC that CMake gives them.
  check_cxx_compiler_flag(-fPIE RAVLO_HAVE_FPIE)
  check_linker_flag(CXX -pie RAVLO_HAVE_PIE)
  # A program linked static (cmake/Linking.cmake, the RAVLO_STATIC property) gets -static-pie
  # there instead of -pie. RAVLO_PIE says that PIE was chosen here.
  if(RAVLO_HAVE_FPIE AND RAVLO_HAVE_PIE AND NOT user_flags MATCHES "-f(no-)?(PIE|pie|PIC|pic)|-(no-)?pie")
    add_compile_options($<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>>:-fPIE>)
    add_link_options("$<$<AND:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>,$<NOT:$<BOOL:$<TARGET_PROPERTY:RAVLO_STATIC>>>>:-pie>")
    set(RAVLO_PIE ON)
  endif()
  # Full RELRO: relocations read-only after start (RELRO), all of them resolved at start
  # (BIND_NOW). dpkg-buildflags gives -z,relro by default and -z,now only on request.
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" RAVLO_HAVE_BIND_NOW)
  if(RAVLO_HAVE_BIND_NOW)
    if(NOT user_flags MATCHES "relro")
      add_link_options(LINKER:-z,relro)
    endif()
    if(NOT user_flags MATCHES "-z,now|-z,lazy|-z now|-z lazy")
      add_link_options(LINKER:-z,now)
    endif()
  endif()
endif()
# CMake hands CXXFLAGS and LDFLAGS on by itself, CPPFLAGS not.
separate_arguments(ravlo_cppflags UNIX_COMMAND "${RAVLO_CPPFLAGS}")
add_compile_options(${ravlo_cppflags})
