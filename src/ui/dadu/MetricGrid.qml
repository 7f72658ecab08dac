import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The eight engine readings, two a row. Each tile reads its own figures, so a poll round updates
// them in place.
GridLayout {
    id: grid
    required property KLLiveFeature live

    // With PID 49 the raw pedal reading joins the PID once there is one to show.
    readonly property string pedalPid: !live.usesPid49Pedal ? "0111"
                                       : live.pedalRawPct <= 0.1 ? "0149"
                                       : "0149 · " + Ui.fixed(live.pedalRawPct, 1) + "%"
    readonly property color batteryAccent: live.batteryVolts >= 13.2 ? Theme.okGreen
                                           : live.batteryVolts > 0 && live.batteryVolts < 11.8 ? Theme.redline
                                           : Theme.inkPrimary

    columns: 2
    columnSpacing: 10
    rowSpacing: 10

    MetricTile {
        objectName: "tile_speed"
        Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.minimumWidth: 10
        title: "Vehicle Speed"; pid: "010D"; unit: "km/h"
        value: Ui.fixed(grid.live.speedKmh, 0)
    }
    MetricTile {
        objectName: "tile_maf"
        Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.minimumWidth: 10
        title: "MAF Air Flow"; pid: "0110"; unit: "g/s"
        value: Ui.fixed(grid.live.mafGramsPerSec, 1)
        accent: Theme.hudIce
    }
    MetricTile {
        objectName: "tile_rail"
        Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.minimumWidth: 10
        title: "Fuel Rail Press."; pid: "0123"; unit: "bar"
        value: Ui.fixed(grid.live.railBar, 0)
        accent: grid.live.railBar > 1650 ? Theme.hudIce : Theme.inkPrimary
    }
    MetricTile {
        objectName: "tile_map"
        Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.minimumWidth: 10
        title: "Boost Abs / MAP"; pid: "010B"; unit: "kPa"
        value: Ui.fixed(grid.live.mapKpa, 0)
    }
    MetricTile {
        objectName: "tile_coolant"
        Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.minimumWidth: 10
        title: "Coolant Temp"; pid: "0105"; unit: "°C"
        value: Ui.fixed(grid.live.coolantC, 0)
        accent: grid.live.coolantC > 105 ? Theme.redline : Theme.inkPrimary
    }
    MetricTile {
        objectName: "tile_iat"
        Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.minimumWidth: 10
        title: "Intake Air (IAT)"; pid: "010F"; unit: "°C"
        value: Ui.fixed(grid.live.iatC, 0)
        accent: grid.live.iatC > 65 ? Theme.warnAmber : Theme.inkPrimary
    }
    MetricTile {
        objectName: "tile_pedal"
        Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.minimumWidth: 10
        title: "Accelerator Pedal"; pid: grid.pedalPid; unit: "%"
        value: Ui.fixed(grid.live.pedalPct, 1)
    }
    MetricTile {
        objectName: "tile_battery"
        Layout.fillWidth: true; Layout.preferredWidth: 1; Layout.minimumWidth: 10
        title: "Battery Voltage"; pid: "ATRV"; unit: "V"
        value: grid.live.batteryVolts > 0 ? Ui.fixed(grid.live.batteryVolts, 2) : "—"
        accent: grid.batteryAccent
    }
}
