import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Browser

// One chat's rows of the browser access list: drive on any site, each site with its access
// picker, the ask policy, each with its remove button where it has one.
ColumnLayout {
    id: rows

    required property BrowserAccessModel access
    required property string chatID
    property var entries: []

    Layout.fillWidth: true
    spacing: 8

    // A menu-style picker: the stored choice, and a menu of every choice with a check on it.
    component Picker: Button {
        id: picker

        property var choices: []
        property string chosen
        signal picked(string key)

        flat: true
        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
        contentItem: RowLayout {
            spacing: 4
            Label {
                text: {
                    for (const c of picker.choices)
                        if (c.key === picker.chosen)
                            return c.name
                    return ""
                }
                color: Env.colors.text
            }
            Symbol { name: "chevron.down"; size: 10; color: Env.colors.secondaryText }
        }
        onClicked: menu.popup(picker, 0, picker.height)

        Menu {
            id: menu

            Instantiator {
                model: picker.choices
                delegate: MenuItem {
                    required property var modelData

                    objectName: "choice." + modelData.key
                    text: modelData.name
                    checkable: true
                    checked: modelData.key === picker.chosen
                    onTriggered: picker.picked(modelData.key)
                }
                onObjectAdded: (index, object) => menu.insertItem(index, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }

    Repeater {
        model: rows.entries

        delegate: RowLayout {
            id: line

            required property var modelData

            objectName: "accessRow." + modelData.key
            Layout.fillWidth: true
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                Label {
                    objectName: "rowTitle"
                    Layout.fillWidth: true
                    text: line.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                Label {
                    objectName: "rowCaption"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: line.modelData.caption
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                    elide: Text.ElideRight
                }
            }

            Item { Layout.minimumWidth: 8; Layout.fillWidth: true }

            Picker {
                objectName: "picker"
                visible: line.modelData.picker.length > 0
                choices: line.modelData.picker === "policy" ? rows.access.policyChoices : rows.access.accessChoices
                chosen: line.modelData.value
                Accessible.name: line.modelData.picker === "policy" ? qsTr("Ask Before Acting") : qsTr("Agent Access")
                onPicked: key => line.modelData.picker === "policy" ? rows.access.choosePolicy(rows.chatID, key)
                                                                    : rows.access.chooseAccess(rows.chatID, line.modelData.key, key)
            }

            ToolButton {
                objectName: "remove"
                visible: line.modelData.removable
                flat: true
                padding: 2
                Accessible.name: qsTr("Remove")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Remove: back to Off")
                contentItem: Symbol { name: "minus.circle.fill"; size: 16; color: Env.colors.red }
                onClicked: rows.access.removeRow(rows.chatID, line.modelData.key)
            }
        }
    }
}
