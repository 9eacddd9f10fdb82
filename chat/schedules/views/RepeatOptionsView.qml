import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// The options of a repeat: how often (the kinds offered), the weekday of a weekly one, the time of
// day of any but an hourly one, and the note of what goes when on which clock. Every change goes
// straight into the host's choice (the composer's stored one, or the repeat editor's).
ColumnLayout {
    id: options

    // Has repeatKind, repeatTime, repeatWeekday (writable), repeatKinds, repeatWeekdays and
    // repeatOptionsNote.
    property QtObject host
    readonly property alias kindPicker: kinds

    spacing: 10

    Label {
        text: qsTr("Repeat")
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Env.colors.secondaryText
    }
    ThemedSegments {
        id: kinds

        objectName: "repeatKinds"
        model: options.host ? options.host.repeatKinds : []
        currentValue: options.host ? options.host.repeatKind : ""
        onActivated: function(value) { options.host.repeatKind = value }
        activeFocusOnTab: true
        Accessible.name: qsTr("Repeat")
    }
    RowLayout {
        spacing: 10

        ComboBox {
            objectName: "repeatWeekday"
            visible: options.host ? options.host.repeatKind === "weekly" : false
            model: options.host ? options.host.repeatWeekdays : []
            textRole: "text"
            valueRole: "value"
            currentIndex: options.host && count > 0 ? indexOfValue(options.host.repeatWeekday) : -1
            onActivated: options.host.repeatWeekday = currentValue
            Accessible.name: qsTr("On")
        }
        TextField {
            id: timeField

            objectName: "repeatTime"
            visible: options.host ? options.host.repeatKind !== "hourly" : false
            implicitWidth: 70
            text: options.host ? options.host.repeatTime : ""
            inputMask: "99:99"
            onEditingFinished: {
                options.host.repeatTime = text
                // A time that does not read stays as it was.
                text = Qt.binding(() => options.host ? options.host.repeatTime : "")
            }
            Accessible.name: qsTr("At")
        }
    }
    Label {
        objectName: "repeatOptionsNote"
        Layout.fillWidth: true
        text: options.host ? options.host.repeatOptionsNote : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Env.colors.secondaryText
    }
}
