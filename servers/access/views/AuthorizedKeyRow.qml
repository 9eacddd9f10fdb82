import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess

// One line of a login's authorized keys: whose key it is, its type, short fingerprint and (for a
// key the user does not manage) its comment, and the restrictions of a restricted line.
ColumnLayout {
    id: row

    // A row of ServerAccessModel.rows.
    required property var entry

    spacing: 3

    RowLayout {
        spacing: 6

        Symbol {
            objectName: "keySymbol"
            name: row.entry.known ? "key.fill" : "questionmark.key.filled"
            size: 14
            color: row.entry.known ? Env.colors.accent : "#e8890c"
        }

        Label {
            objectName: "keyTitle"
            text: row.entry.title
            textFormat: Text.PlainText
            font.weight: Font.Medium
            elide: Text.ElideRight
            Layout.fillWidth: true
        }

        Label {
            objectName: "thisDeviceBadge"
            visible: row.entry.thisDevice
            text: qsTr("This device")
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Medium
            leftPadding: 6
            rightPadding: 6
            topPadding: 1
            bottomPadding: 1
            color: Env.colors.accent
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.15)
            }
        }
    }

    Label {
        objectName: "keyDetails"
        Layout.fillWidth: true
        text: row.entry.details
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Look.fixedFontFamily
        font.pixelSize: 11
        color: Env.colors.secondaryText
    }

    Label {
        objectName: "keyRestrictions"
        Layout.fillWidth: true
        visible: row.entry.restricted.length > 0
        text: row.entry.restricted
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
        font.family: Look.fixedFontFamily
        font.pixelSize: 11
        color: Env.colors.secondaryText
    }
}
