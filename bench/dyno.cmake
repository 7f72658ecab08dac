add_executable(bench_dynocurve ${CMAKE_CURRENT_LIST_DIR}/bench_dynocurve.cpp)
target_link_libraries(bench_dynocurve PRIVATE kl_store benchmark::benchmark)
