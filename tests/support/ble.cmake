target_sources(kl_testsupport PRIVATE FakeBleCentral.h FakeBleCentral.cpp)
target_link_libraries(kl_testsupport PUBLIC kl_link)
