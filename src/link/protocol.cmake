# Pure decoders of adapter answers (Qt Core only). Included by src/link/CMakeLists.txt and by the
# stand-alone fuzz build, so paths are relative to this file.
target_sources(kl_link_protocol PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ObdProtocol.h ${CMAKE_CURRENT_LIST_DIR}/ObdProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnswerRule.h ${CMAKE_CURRENT_LIST_DIR}/AnswerRule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DtcCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapTypes.h ${CMAKE_CURRENT_LIST_DIR}/MapTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FaultCode.h ${CMAKE_CURRENT_LIST_DIR}/FaultCode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VagModules.h ${CMAKE_CURRENT_LIST_DIR}/VagModules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VagTp20Protocol.h ${CMAKE_CURRENT_LIST_DIR}/VagTp20Protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VagFaultText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFormat.h ${CMAKE_CURRENT_LIST_DIR}/CFormat.cpp
)
