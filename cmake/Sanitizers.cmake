# The checked builds: AddressSanitizer with UndefinedBehaviorSanitizer (RAVLO_SANITIZE),
# ThreadSanitizer (RAVLO_TSAN, which cannot be combined with them) and the libFuzzer targets
# (RAVLO_FUZZ). Their flags reach every target, the program's libraries included, so that the
# tests and the fuzz targets check the code the program runs.
if(RAVLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(RAVLO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# The fuzz targets link libFuzzer themselves (fuzz/CMakeLists.txt); everything else gets its
# coverage only.
if(RAVLO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
