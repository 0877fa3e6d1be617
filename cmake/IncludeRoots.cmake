# Each layer of the code sees only the headers of the folders it may use. Its include root
# (build/include-roots/TARGET) holds links to those headers and nothing else, so that an
# include that points outwards (link/ including a script header, the engine including a Qt
# adapter or a window) fails to build instead of passing unnoticed.
#
#   quillon_include_root(TARGET FOLDER...)
#
# A FOLDER gives only its own headers, not those of its subfolders: "platform" is the seam,
# "platform/qt" the Qt adapters. Headers made by the build (the version) count as the
# folder's own.
function(quillon_include_root target)
    set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
    file(REMOVE_RECURSE ${root})
    foreach(folder IN LISTS ARGN)
        file(GLOB headers CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_BINARY_DIR}/generated/${folder}/*.h)
        if(NOT headers)
            message(FATAL_ERROR "quillon_include_root(${target}): ${folder} has no headers")
        endif()
        file(MAKE_DIRECTORY ${root}/${folder})
        foreach(header IN LISTS headers)
            get_filename_component(name ${header} NAME)
            file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
        endforeach()
    endforeach()
    target_include_directories(${target} PRIVATE ${root})
endfunction()

# Tests, benchmarks and fuzz targets may look at everything.
add_library(quillon_whole_tree INTERFACE)
target_include_directories(quillon_whole_tree INTERFACE ${PROJECT_SOURCE_DIR}
                                                        ${PROJECT_BINARY_DIR}/generated)
