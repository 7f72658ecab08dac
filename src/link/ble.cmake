# BLE half of the adapter link: the central interface, its Qt Bluetooth backend, the GATT
# serial link and the adapter profiles.
target_sources(kl_link PRIVATE
  BleCentral.h
  BleProfiles.h BleProfiles.cpp
  BleLink.h BleLink.cpp
  QtBleCentral.h QtBleCentral.cpp
)
target_link_libraries(kl_link PUBLIC Qt6::Bluetooth)
