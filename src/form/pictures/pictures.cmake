# The window's icon and the hardware picture are painted by a small program at build time.
# Include this from the folder whose target embeds them; it sets RQ561_PICTURES_DIR and
# RQ561_PICTURE_FILES (icon.png, image2.jpg) and the cache entry RQ561_ICON_PNG for install().
add_executable(rq561_makepictures ${CMAKE_CURRENT_LIST_DIR}/makepictures.cpp)
target_link_libraries(rq561_makepictures PRIVATE Qt6::Gui)
set_target_properties(rq561_makepictures PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/makepictures)

set(RQ561_PICTURES_DIR ${CMAKE_CURRENT_BINARY_DIR}/pictures)
set(RQ561_PICTURE_FILES ${RQ561_PICTURES_DIR}/icon.png ${RQ561_PICTURES_DIR}/image2.jpg)
set(RQ561_ICON_PNG ${RQ561_PICTURES_DIR}/icon.png CACHE INTERNAL "The 32 x 32 window icon")
# Leak checking is off for the painter: a sanitizer build would otherwise fail on Qt's
# one-time allocations and stop the build.
add_custom_command(
    OUTPUT ${RQ561_PICTURE_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RQ561_PICTURES_DIR}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:rq561_makepictures> ${RQ561_PICTURES_DIR}
    DEPENDS rq561_makepictures
    COMMENT "Painting the icon and the hardware picture"
    VERBATIM)
