import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window

// The sidebar's update banner: a suggested update with "Update", or after an update the
// "Updated to" note for ten seconds; "Not Now" closes either. It takes no room while neither is
// due.
Rectangle {
    id: banner

    readonly property alias model: bannerModel

    objectName: "updateBanner"
    visible: bannerModel.row !== "none"
    implicitWidth: layout.implicitWidth + 22
    implicitHeight: visible ? layout.implicitHeight + 16 : 0
    radius: 12
    color: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.12)
    border.width: 1
    border.color: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.3)
    Accessible.role: Accessible.Grouping
    Accessible.name: bannerModel.text

    UpdateBannerModel {
        id: bannerModel

        shown: banner.visible
    }

    RowLayout {
        id: layout

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        Symbol {
            objectName: "symbol"
            name: bannerModel.symbol
            size: 18
            color: Env.colors.accent
        }

        Label {
            objectName: "text"
            Layout.fillWidth: true
            text: bannerModel.text
            textFormat: Text.PlainText
            font.weight: Font.Medium
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            ToolTip.visible: hover.hovered && truncated
            ToolTip.text: bannerModel.text

            HoverHandler {
                id: hover
            }
        }

        ThemedPrimaryButton {
            objectName: "update"
            visible: bannerModel.row === "update" && bannerModel.offersUpdate
            text: qsTr("Update")
            font.pixelSize: 11
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Open the update's page")
            onClicked: bannerModel.update()
        }

        ToolButton {
            objectName: "notNow"
            display: AbstractButton.IconOnly
            text: qsTr("Not Now")
            Accessible.name: text
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Not until the next version")
            onClicked: bannerModel.close()

            contentItem: Symbol {
                name: "xmark"
                size: 11
                color: Env.colors.secondaryText
            }
        }
    }
}
