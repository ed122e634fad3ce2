# Helpers shared by the build files: one library per source folder and one test executable per test folder.

# Collects the .cpp files directly in each folder given (relative to src/) into OUT.
function(valdrix_collect_sources OUT)
    set(result)
    foreach(dir ${ARGN})
        file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
        list(APPEND result ${found})
    endforeach()
    set(${OUT} ${result} PARENT_SCOPE)
endfunction()

# A static library valdrix_<NAME> from src/<NAME>/*.cpp that uses the libraries after DEPS;
# an interface library while the folder has no sources yet.
function(valdrix_add_layer NAME)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    valdrix_collect_sources(sources ${NAME})
    if(sources)
        add_library(valdrix_${NAME} STATIC ${sources})
        target_link_libraries(valdrix_${NAME} PUBLIC ${ARG_DEPS})
    else()
        add_library(valdrix_${NAME} INTERFACE)
        target_link_libraries(valdrix_${NAME} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# How a test program's cases become ctest tests. By default each case is a test of its own (discovered when the
# tests run). With VALDRIX_TEST_SHARDS set to N, the program runs as N processes instead, each one GoogleTest shard
# of its cases: every case still runs, and a tree whose programs start slowly (the sanitized one, about a second
# a process) does not pay that start for each case. FILTER keeps cases out (a gtest filter); LABELS are passed on.
set(VALDRIX_TEST_SHARDS 0 CACHE STRING "Run each test program as this many GoogleTest shards (0: one test per case)")
function(valdrix_register_tests TARGET)
    cmake_parse_arguments(ARG "" "FILTER" "LABELS" ${ARGN})
    set(labels)
    if(ARG_LABELS)
        set(labels LABELS ${ARG_LABELS})
    endif()
    if(VALDRIX_TEST_SHARDS GREATER 0)
        set(filter_argument)
        if(ARG_FILTER)
            set(filter_argument --gtest_filter=${ARG_FILTER})
        endif()
        math(EXPR last "${VALDRIX_TEST_SHARDS} - 1")
        foreach(shard RANGE ${last})
            add_test(NAME ${TARGET}.shard${shard} COMMAND ${TARGET} ${filter_argument})
            set_tests_properties(${TARGET}.shard${shard} PROPERTIES ${labels} ENVIRONMENT
                "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${VALDRIX_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
        endforeach()
        return()
    endif()
    set(filter)
    if(ARG_FILTER)
        set(filter TEST_FILTER "${ARG_FILTER}")
    endif()
    gtest_discover_tests(${TARGET} DISCOVERY_MODE PRE_TEST ${filter}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${labels})
endfunction()

# One GoogleTest executable per tests/ folder: test_<folder>, linked to the libraries given.
function(valdrix_add_test_folder FOLDER)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${FOLDER}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(target test_${FOLDER})
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE
        VALDRIX_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${FOLDER}"
        VALDRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VALDRIX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # A folder may keep some cases out (VALDRIX_DISCOVERY_FILTER_<folder>, a gtest filter).
    valdrix_register_tests(${target} FILTER "${VALDRIX_DISCOVERY_FILTER_${FOLDER}}")
endfunction()

# A static library from the given .cpp files (an interface library while there are none), with Qt's meta-object
# compiler and resource compiler on.
function(valdrix_add_qt_library NAME)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(ARG_SOURCES)
        add_library(${NAME} STATIC ${ARG_SOURCES})
        set_target_properties(${NAME} PROPERTIES AUTOMOC ON AUTORCC ON)
        target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
        target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    else()
        add_library(${NAME} INTERFACE)
        target_link_libraries(${NAME} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# The test executable test_<FOLDER> of a Qt part from the folder's sources and the shared MAIN; sets TEST_TARGET
# in the caller to its name, or to nothing when the folder has no sources.
function(valdrix_add_qt_test_executable FOLDER MAIN)
    set(TEST_TARGET "" PARENT_SCOPE)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${FOLDER}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(target test_${FOLDER})
    add_executable(${target} ${sources} ${CMAKE_CURRENT_SOURCE_DIR}/${MAIN})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE
        VALDRIX_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${FOLDER}"
        VALDRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VALDRIX_BINARY_DIR="${PROJECT_BINARY_DIR}"
        VALDRIX_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output/${FOLDER}")
    # A folder may keep some cases out (VALDRIX_DISCOVERY_FILTER_<folder>, a gtest filter).
    valdrix_register_tests(${target} FILTER "${VALDRIX_DISCOVERY_FILTER_${FOLDER}}" LABELS qt)
    set(TEST_TARGET ${target} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per tests/ folder of the Qt parts: test_<folder> with the shared main that makes the
# application object (offscreen unless QT_QPA_PLATFORM says otherwise).
function(valdrix_add_qt_test_folder FOLDER)
    valdrix_add_qt_test_executable(${FOLDER} QtTestMain.cpp)
    if(TEST_TARGET)
        set_target_properties(${TEST_TARGET} PROPERTIES AUTOMOC ON AUTORCC ON)
        target_link_libraries(${TEST_TARGET} PRIVATE ${ARGN} Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
    endif()
endfunction()

# One GoogleTest executable per tests/ folder of the parts without widgets: test_<folder> with the shared main that,
# like the batch, runs without a display with a QGuiApplication on the offscreen platform.
function(valdrix_add_headless_test_folder FOLDER)
    valdrix_add_qt_test_executable(${FOLDER} ReportsTestMain.cpp)
    if(TEST_TARGET)
        target_link_libraries(${TEST_TARGET} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
    endif()
endfunction()
