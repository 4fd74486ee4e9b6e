# The JDK the host bridge is built and tested with: OpenJDK 17. The machine may carry other JDKs,
# which must not be picked up by accident; a JAVA_HOME given in the environment or the cache wins.
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME} AND IS_DIRECTORY /usr/lib/jvm/java-17-openjdk-amd64)
  set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64)
endif()
find_package(JNI COMPONENTS JVM)
find_package(Java 17 COMPONENTS Development Runtime)
if(Java_FOUND)
  include(UseJava)
endif()

# Java VMs and AddressSanitizer: the VM uses SIGSEGV on purpose (null checks, safepoints), which
# ASan must leave to it, and it keeps memory to the end of the process, which LeakSanitizer would
# report. Programs that host a VM run with these options in the sanitizer build.
set(TRELK_JVM_ASAN_OPTIONS "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0")

# -Xcheck:jni prints these when native code breaks a JNI rule (a call with an exception pending,
# a wrong reference type); any of them fails the test.
set(TRELK_JNI_CHECK_FAILURE "(WARNING|FATAL ERROR) in native method")

# trelk_jvm_test(NAME SOURCES... DEPS... CLASSPATH path): like trelk_test, for programs whose cases
# create a Java VM (one per process: each case runs in its own process). TRELK_TEST_CLASSPATH is
# defined for the program.
function(trelk_jvm_test name)
  cmake_parse_arguments(ARG "" "CLASSPATH" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TRELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             TRELK_BINARY_DIR="${PROJECT_BINARY_DIR}"
                                             TRELK_TEST_CLASSPATH="${ARG_CLASSPATH}")
  trelk_target_options(${name})
  set(workDir ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${workDir})
  set(environment "")
  if(TRELK_SANITIZE)
    set(environment ENVIRONMENT "ASAN_OPTIONS=${TRELK_JVM_ASAN_OPTIONS}")
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${workDir} DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT 120 FAIL_REGULAR_EXPRESSION "${TRELK_JNI_CHECK_FAILURE}"
                                  ${environment})
endfunction()
