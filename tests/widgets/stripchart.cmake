# The strip chart's tests: channel store, time axis and widget in one program.
add_executable(stripchart_tests
    ${CMAKE_CURRENT_LIST_DIR}/chartaxis_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chartstore_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chartview_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stripchart_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stripchart_tests_main.cpp)
target_link_libraries(stripchart_tests PRIVATE rq561_widgets Qt6::Test Qt6::Widgets Qt6::Svg)
rq561_add_test(stripchart_tests)
