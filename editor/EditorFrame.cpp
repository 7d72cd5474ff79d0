#include "editor/VLTEditorBase.h"

// The frame every editor gets around its own panel: the root widget, the top and bottom bars, and
// the File, program, Store To and Options menus.

bool CVLTEditorBase::BuildFrame()
{
    const juce::MessageManagerLock mml;
    CVLTWidget* root = NewWidget(wt_container);
    if (root == nullptr)
        return true;
    root->SetWidgetId(wid_root);
    SetRootWidget(root);
    ConnectWidget(root);
    GetRegistry().Add(root, 0, 0, 0, getWidth(), getHeight(), true);
    return true;
}

bool CVLTEditorBase::ShowFileMenu()
{
    return false;
}

bool CVLTEditorBase::ShowProgramMenu()
{
    return false;
}

bool CVLTEditorBase::ShowStoreToMenu()
{
    return false;
}

bool CVLTEditorBase::ShowOptionsMenu()
{
    return false;
}
