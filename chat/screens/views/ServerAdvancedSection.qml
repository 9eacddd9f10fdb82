import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions

// The "Advanced" section of a server's page: the custom provider the server's Claude and Codex go
// through (its host and key hint, "Change…", "Turn Off"), or a switch that opens the sheet to turn
// one on. Absent until the provider state is known on a connected server.
FormSection {
    id: section

    required property ServerAdvancedModel advanced

    objectName: "serverAdvancedSection"
    visible: advanced.shown
    header: qsTr("Advanced")
    footer: qsTr("Claude and Codex on this server go through it, in place of their keys and plans. Chats pick it up when they next start.")

    ThemedSwitch {
        objectName: "customProviderSwitch"
        visible: !section.advanced.on
        text: qsTr("Custom Provider")
        checked: section.advanced.editor !== null
        onToggled: {
            if (checked)
                section.advanced.edit()
            checked = Qt.binding(() => section.advanced.editor !== null)
        }
    }
    RowLayout {
        Layout.fillWidth: true
        visible: section.advanced.on
        Label {
            Layout.fillWidth: true
            text: qsTr("Custom Provider")
        }
        Label {
            objectName: "providerHost"
            text: section.advanced.host
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
        }
    }
    RowLayout {
        Layout.fillWidth: true
        visible: section.advanced.on
        Label {
            Layout.fillWidth: true
            text: qsTr("Key")
        }
        Label {
            objectName: "providerKey"
            text: section.advanced.keyText
            textFormat: Text.PlainText
            font.family: Look.fixedFontFamily
            color: Env.colors.secondaryText
        }
    }
    RowLayout {
        visible: section.advanced.on
        spacing: 8
        Button {
            objectName: "changeProvider"
            flat: true
            text: qsTr("Change…")
            onClicked: section.advanced.edit()
        }
        Button {
            objectName: "turnOffProvider"
            flat: true
            text: qsTr("Turn Off")
            palette.buttonText: Env.colors.red
            enabled: !section.advanced.turningOff
            onClicked: section.advanced.turnOff()
        }
    }
    SymbolLabel {
        objectName: "advancedProblem"
        Layout.fillWidth: true
        visible: section.advanced.problem.length > 0
        title: section.advanced.problem
        systemImage: "exclamationmark.triangle.fill"
        color: Env.colors.orange
    }

    SheetPopup {
        readonly property bool wanted: section.advanced.editor !== null

        width: contentItem.item ? contentItem.item.implicitWidth : 0
        height: contentItem.item ? contentItem.item.implicitHeight : 0
        onWantedChanged: wanted ? open() : close()
        onClosed: Qt.callLater(section.advanced.editorDismissed)

        contentItem: Loader {
            active: section.advanced.editor !== null
            sourceComponent: CustomProviderSheet {
                form: section.advanced.editor
                onCancelled: section.advanced.editorDismissed()
            }
        }
    }
}
