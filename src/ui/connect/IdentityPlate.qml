import QtQuick
import Kylith.Ui

// The data plate of the Connect screen: the vehicle profile, the bus, and what the adapter and
// the ECU said about themselves.
KLVehicleDataPlate {
    id: plate
    required property KLConnectionFeature connection
    required property dynoParams params
    readonly property string integerMass: Ui.truncated(params.massKg)

    // "diesel" as "Diesel": each word with a capital.
    function capitalised(text) {
        return text.toLowerCase().replace(/(^|\s)(\S)/g, function(m, space, c) { return space + c.toUpperCase() })
    }

    objectName: "dataPlate"
    rows: [
        ["Vehicle Profile", plate.params.vehicleName + " (" + plate.integerMass + " kg)"],
        ["Engine / Units", plate.capitalised(plate.params.engineType) + " · " + plate.params.powerUnit
                           + " / " + plate.params.torqueUnit + " / " + plate.params.boostUnit],
        ["CAN Bus", "ISO 15765-4 500k · Tx 0x7E0 → Rx 0x7E8"],
        ["Adapter Chip", plate.connection.adapterBanner],
        ["STN Firmware", plate.connection.stnFirmware],
        ["ECU Part / SW", plate.connection.ecuPartNumber + " · " + plate.connection.ecuSwVersion],
        ["VIN", plate.connection.vehicleVin]
    ]
}
