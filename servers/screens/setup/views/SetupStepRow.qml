import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerSetup

// One planned step of Set Up: its symbol, its title with the "Admin" badge when it needs sudo,
// and its detail (or that it is left to an administrator). `step` is a row of the sheet's model.
RowLayout {
    id: row

    required property var step

    objectName: "setupStepRow"
    Layout.fillWidth: true
    spacing: 8

    Symbol {
        objectName: "stepSymbol"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        name: row.step.symbol
        size: 15
        color: Env.colors.text
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        RowLayout {
            spacing: 6

            Label {
                objectName: "stepTitle"
                text: row.step.title
                textFormat: Text.PlainText
            }
            Label {
                objectName: "adminBadge"
                visible: row.step.admin
                text: qsTr("Admin")
                font.pixelSize: 10
                font.weight: Font.DemiBold
                leftPadding: 6
                rightPadding: 6
                topPadding: 1
                bottomPadding: 1
                background: Rectangle {
                    radius: height / 2
                    color: Env.colors.tertiaryFill
                }
            }
        }
        Label {
            objectName: "stepDetail"
            Layout.fillWidth: true
            visible: text.length > 0
            text: row.step.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }
    }
}
