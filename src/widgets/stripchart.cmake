#The strip chart : widget, channel store and time - axis helpers.
set(RQ561_STRIPCHART_SOURCES ${CMAKE_CURRENT_LIST_DIR} / alertband.cpp ${CMAKE_CURRENT_LIST_DIR} /
    alertband.h ${CMAKE_CURRENT_LIST_DIR} / chartaxis.cpp ${CMAKE_CURRENT_LIST_DIR} /
    chartaxis.h ${CMAKE_CURRENT_LIST_DIR} / chartstore.cpp ${CMAKE_CURRENT_LIST_DIR} /
    chartstore.h ${CMAKE_CURRENT_LIST_DIR} / stripchart.cpp ${CMAKE_CURRENT_LIST_DIR} /
    stripchart.h)
