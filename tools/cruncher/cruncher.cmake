# The screen cruncher and crunch_screen(), included once from viewer/crunch.
add_library(cruncher_lib STATIC ${PROJECT_SOURCE_DIR}/tools/cruncher/screen_source.cpp)
target_include_directories(cruncher_lib PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cruncher_lib PUBLIC pc)

add_executable(cruncher ${PROJECT_SOURCE_DIR}/tools/cruncher/cruncher.cpp)
target_link_libraries(cruncher PRIVATE cruncher_lib)

# crunch_screen(SOURCE OUTPUT SYMBOL): at build time, crunches the screen
# source SOURCE (relative to the calling folder) into OUTPUT (a .cpp in the
# calling folder's build tree) and its header beside it, defining the byte
# array SYMBOL and the constant SYMBOL_length. Add OUTPUT to a target's
# sources and the output's folder to its include directories.
function(crunch_screen source output symbol)
  get_filename_component(src ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(out ${output} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(out_dir ${out} DIRECTORY)
  get_filename_component(out_we ${out} NAME_WLE)
  add_custom_command(
    OUTPUT ${out} ${out_dir}/${out_we}.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND cruncher ${src} ${out} ${symbol}
    DEPENDS cruncher ${src}
    COMMENT "Crunching screen ${source}"
    VERBATIM)
endfunction()
