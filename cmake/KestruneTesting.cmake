# kestrune_add_test(<name> SOURCES <files...> [LIBS <libs...>] [ARGS <args...>])
#
# One QtTest executable registered with CTest. Test executables land in build/tests/,
# apart from the programs in build/bin/. Tests never need a real desktop: widgets run on
# Qt's offscreen platform unless a test starts a program with an environment of its own.
function(kestrune_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_TO_CONSOLE=1")
endfunction()

# Every subfolder of the current folder that has a CMakeLists.txt.
macro(kestrune_add_subfolders)
    file(GLOB _kestrune_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _kestrune_children)
    foreach(_child ${_kestrune_children})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
            add_subdirectory(${_child})
        endif()
    endforeach()
endmacro()

# kestrune_add_benchmark(<name> SOURCES <files...> [LIBS <libs...>])
# A Google Benchmark program in build/bench/; never registered as a test.
function(kestrune_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
