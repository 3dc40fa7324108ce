# One static library per subsystem folder. Sources are every .cpp/.c in the
# folder (not its sub-folders, which are subsystems of their own); the folder's
# CMakeLists.txt names what it links.
#
#   folian_module(NAME folian_common DEPS ... LIBS ...)
#
# The library is added to the global list that makes up `folian`.
function(folian_module)
  cmake_parse_arguments(M "" "NAME" "DEPS;LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  if(_srcs)
    add_library(${M_NAME} STATIC ${_srcs})
    target_include_directories(${M_NAME} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} ${M_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  else()
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS} ${M_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY FOLIAN_MODULES ${M_NAME})
endfunction()

# One GoogleTest executable per test folder: every .cpp in it, linked with the
# named libraries and the shared test support code, then the whole SDK (which
# brings the built-in data after the libraries that use it).
#   folian_test(NAME test_common LIBS folian_common)
function(folian_test)
  cmake_parse_arguments(T "" "NAME" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${T_NAME} ${_srcs})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} folian_test_support GTest::gtest GTest::gtest_main GTest::gmock
                        folian)
  target_compile_definitions(${T_NAME} PRIVATE
    FOLIAN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    FOLIAN_CORPUS="${PROJECT_SOURCE_DIR}/../shared/corpus")
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# The name the dynamic loader knows a shared library by (its SONAME), read
# from the library file, for libraries that the SDK opens only when needed.
#   folian_soname(_var /usr/lib/x86_64-linux-gnu/libexample.so)
function(folian_soname OUT LIB)
  execute_process(COMMAND objdump -p "${LIB}" OUTPUT_VARIABLE _dump ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^ \n]+)" _m "${_dump}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "No SONAME found in ${LIB}")
  endif()
  set(${OUT} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# A shared library that the SDK opens only when first used
# (Platform/SharedLibrary.h) instead of linking it: the source file gets the
# library's SONAME as MACRO, the target the library's headers. LIBRARY may be
# a list of link items; its first one is the library file.
#   folian_open_on_use(TARGET folian_common SOURCE LibCrypto.cpp MACRO FOLIAN_CRYPTO_SONAME
#                      LIBRARY ${OPENSSL_CRYPTO_LIBRARY} INCLUDES ${OPENSSL_INCLUDE_DIR})
function(folian_open_on_use)
  cmake_parse_arguments(O "" "TARGET;SOURCE;MACRO" "LIBRARY;INCLUDES" ${ARGN})
  list(GET O_LIBRARY 0 _lib)
  folian_soname(_soname "${_lib}")
  target_include_directories(${O_TARGET} PRIVATE ${O_INCLUDES})
  set_property(SOURCE ${O_SOURCE} APPEND PROPERTY COMPILE_DEFINITIONS ${O_MACRO}="${_soname}")
endfunction()
