kl_add_qtest(tst_bleprofiles SOURCES tst_bleprofiles.cpp LIBS kl_link)
kl_add_qtest(tst_bletransport SOURCES tst_bletransport.cpp LIBS kl_link kl_testsupport QCoro6::Core)
kl_add_qtest(tst_bleqtcentral SOURCES tst_bleqtcentral.cpp LIBS kl_link kl_testsupport QCoro6::Core)
