import QtQuick
import Kylith.Ui

// The physics figures behind the pull: mass, aero, drivetrain loss and rolling resistance, and
// the gear ratio (calibrated live, or the profile's third gear).
KLVehicleDataPlate {
    id: plate
    required property KLDynoFeature dyno
    required property KLLiveFeature live
    readonly property dynoParams params: dyno.dynoParams

    objectName: "dataPlate"
    rows: [
        ["Vehicle Mass", Ui.fixed(params.massKg, 0) + " kg (editable)"],
        ["Aero (Cd × Area)", "Cd " + Ui.fixed(params.cd, 2) + " × " + Ui.fixed(params.frontalAreaM2, 2)
                             + " m² (CdA " + Ui.fixed(params.cdaM2, 3) + ")"],
        ["Drivetrain Loss", Ui.fixed(params.drivetrainLossPct, 1) + " % · Crr " + Ui.fixed(params.crr, 3)],
        ["Gear Ratio (Auto)", Ui.fixed(live.liveGearKmhPer1000Rpm, 1) + " km/h / 1k RPM ("
                              + (live.liveGearAutoCalibrated ? "LIVE" : "3RD") + ")"]
    ]
}
