# The adapter transport and its links (Qt Core, Network, Bluetooth and QCoro). Included by
# src/link/CMakeLists.txt and by the stand-alone fuzz build, so paths are relative to this file.
target_sources(kl_link PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TransportKind.h ${CMAKE_CURRENT_LIST_DIR}/TransportKind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VciError.h ${CMAKE_CURRENT_LIST_DIR}/Pending.h
  ${CMAKE_CURRENT_LIST_DIR}/DiscoveredDevice.h
  ${CMAKE_CURRENT_LIST_DIR}/Link.h ${CMAKE_CURRENT_LIST_DIR}/Link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TcpLink.h ${CMAKE_CURRENT_LIST_DIR}/TcpLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimeSource.h ${CMAKE_CURRENT_LIST_DIR}/TimeSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VciTransport.h ${CMAKE_CURRENT_LIST_DIR}/VciTransport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AdapterInit.h ${CMAKE_CURRENT_LIST_DIR}/AdapterInit.cpp
  # BLE: the central interface, its Qt Bluetooth backend, the GATT serial link, the adapter profiles
  ${CMAKE_CURRENT_LIST_DIR}/BleCentral.h
  ${CMAKE_CURRENT_LIST_DIR}/BleProfiles.h ${CMAKE_CURRENT_LIST_DIR}/BleProfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BleLink.h ${CMAKE_CURRENT_LIST_DIR}/BleLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtBleCentral.h ${CMAKE_CURRENT_LIST_DIR}/QtBleCentral.cpp
)
