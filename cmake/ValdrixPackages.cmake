# Rule packages: shared libraries that link only the shared run time, export only their entry points and can
# really be unloaded.

# The flags a rule package is compiled and linked with, beside the project's own compile options; the package
# builder of the developer facilities passes the same ones to the compiler.
# g++ would otherwise make some inline statics unique across the process, which keeps a package from unloading;
# clang has no such symbols and no such flag.
set(VALDRIX_PACKAGE_COMPILE_FLAGS -fPIC -fvisibility=hidden -fvisibility-inlines-hidden)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND VALDRIX_PACKAGE_COMPILE_FLAGS -fno-gnu-unique)
endif()
set(VALDRIX_PACKAGE_LINK_FLAGS -shared -Wl,--no-undefined)

# A rule package TARGET (file TARGET.so) built from the sources given.
function(valdrix_add_rule_package TARGET)
    add_library(${TARGET} MODULE ${ARGN})
    set_target_properties(${TARGET} PROPERTIES PREFIX "")
    target_link_libraries(${TARGET} PRIVATE valdrix_runtime)
    target_compile_options(${TARGET} PRIVATE ${VALDRIX_PACKAGE_COMPILE_FLAGS})
    target_link_options(${TARGET} PRIVATE -Wl,--no-undefined)
endfunction()
