# Pure decoder tests: no network, no event loop.
kl_add_qtest(tst_obdprotocol SOURCES tst_obdprotocol.cpp LIBS kl_link_protocol)
kl_add_qtest(tst_mapdecoding SOURCES tst_mapdecoding.cpp LIBS kl_link_protocol)
kl_add_qtest(tst_faultcodes SOURCES tst_faultcodes.cpp LIBS kl_link_protocol)
kl_add_qtest(tst_vagtp20 SOURCES tst_vagtp20.cpp LIBS kl_link_protocol)
