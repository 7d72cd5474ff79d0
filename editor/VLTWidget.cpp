/*
 * The shared base of the editor's widgets. It stores ids, options, the image list and the core
 * interface pointers, gives default hooks, and manages the host's change gesture. BeginGesture and
 * EndGesture pair up through gestureOpen. Visibility and hierarchy changes end a gesture whose
 * press can no longer finish, then call MouseLost.
 */
#include "editor/VLTWidget.h"

#include "core/VLTInterfaces.h"
#include "editor/ImageList.h"

CVLTWidget::CVLTWidget()
{
    setWantsKeyboardFocus(true);
}

CVLTWidget::~CVLTWidget()
{
    // The gesture is ended before the children are deleted.
    EndGesture();
    deleteAllChildren();
}

bool CVLTWidget::SetValue(float)
{
    return true;
}

bool CVLTWidget::SetData(int, const void*)
{
    return true;
}

bool CVLTWidget::Refresh()
{
    return true;
}

bool CVLTWidget::OptionsChanged()
{
    return true;
}

bool CVLTWidget::ApplyBlinkImage(int)
{
    return false;
}

bool CVLTWidget::ApplyProgramName(const juce::String&)
{
    return false;
}

bool CVLTWidget::ApplyResetClip()
{
    return false;
}

bool CVLTWidget::SetWidgetId(int id)
{
    mWidgetId = id;
    return true;
}

bool CVLTWidget::SetParameter(int index)
{
    mParameter = index;
    return true;
}

bool CVLTWidget::SetImageList(CImageList* images)
{
    mImageList = images;
    return true;
}

juce::Image* CVLTWidget::FindImage(int id) const
{
    return mImageList != nullptr ? mImageList->Find(id) : nullptr;
}

void CVLTWidget::SetOptionA(int value)
{
    mOptionA = value;
    // Calling the virtual OptionsChanged lets a subclass react at once to the new word.
    OptionsChanged();
}

void CVLTWidget::SetOptionB(int value)
{
    mOptionB = value;
    OptionsChanged();
}

bool CVLTWidget::SetInterfaces(const CCoreInterfaces& interfaces)
{
    links.Set(interfaces);
    return true;
}

void CVLTWidget::ClearInterfaces()
{
    links.Clear();
    // The core is going away: there is nobody left to end the gesture with.
    gestureOpen = false;
}

bool CVLTWidget::BeginGesture()
{
    IHostParameterChangeNotifier* host = GetHostNotifier();
    if (gestureOpen.Load() || host == nullptr)
        return false;
    // The parameter and window are remembered so that the end goes to the same parameter even if
    // the widget is rebound meanwhile, and so that parentHierarchyChanged can detect a move to
    // another window.
    gestureParameter = GetParameter();
    gestureWindow = getTopLevelComponent();
    gestureOpen = true;
    host->BeginParameterChangeGesture(gestureParameter);
    return true;
}

void CVLTWidget::EndGesture()
{
    if (!gestureOpen.Load())
        return;
    // The flag is cleared first, so a second call finds nothing to end.
    gestureOpen = false;
    gestureWindow = nullptr;
    if (IHostParameterChangeNotifier* host = GetHostNotifier())
        host->EndParameterChangeGesture(gestureParameter);
}

void CVLTWidget::MouseLost() {}

void CVLTWidget::visibilityChanged()
{
    if (gestureOpen.Load() && !isVisible())
    {
        EndGesture();
        MouseLost();
    }
}

void CVLTWidget::parentHierarchyChanged()
{
    if (gestureOpen.Load() && getTopLevelComponent() != gestureWindow.getComponent())
    {
        EndGesture();
        MouseLost();
    }
}

void CVLTWidget::SetDefaultSize(int width, int height)
{
    mUseDefaultSize = true;
    mDefaultWidth = width;
    mDefaultHeight = height;
}

void CVLTWidget::SetDefaultSizeOfType(int typeId)
{
    const CWidgetDefaultSize size = GetWidgetDefaultSize(typeId);
    // A type with no size (0 x 0) leaves the widget without a default size.
    if (size.width > 0 && size.height > 0)
        SetDefaultSize(size.width, size.height);
}

CVLTPlainWidget::CVLTPlainWidget(int type) : typeId(type)
{
    SetDefaultSizeOfType(type);
    // The widget ignores clicks itself, while its children still receive them.
    setInterceptsMouseClicks(false, true);
}
