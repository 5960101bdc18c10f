# Window, audio and screenshots: SDL2 for the window and the speaker's sound, libpng for PNG.
find_package(SDL2 REQUIRED)
find_package(PNG REQUIRED)
# dlopen, for ALSA's error handler (part of the C library on newer systems).
target_link_libraries(varo_platform PRIVATE SDL2::SDL2 PNG::PNG ${CMAKE_DL_LIBS})
