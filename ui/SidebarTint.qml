import QtQuick
import Vantle.Ui

// The tint behind the sidebar.
Rectangle {
    color: Env.colors.sidebarTint
}
