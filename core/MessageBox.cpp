#include "core/MessageBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace
{
class NativeMessageBoxPresenter final : public IMessageBoxPresenter
{
public:
    void ShowMessage(const juce::String& title, const juce::String& text) override
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr)
            return;
        if (messageManager->isThisTheMessageThread())
        {
            juce::NativeMessageBox::showMessageBox(juce::MessageBoxIconType::NoIcon, title, text);
            return;
        }
        // A modal box runs its loop on the message thread; the caller waits for it there.
        struct Request
        {
            const juce::String* title;
            const juce::String* text;
        } request{&title, &text};
        messageManager->callFunctionOnMessageThread(
            [](void* data) -> void*
            {
                auto* r = static_cast<Request*>(data);
                juce::NativeMessageBox::showMessageBox(juce::MessageBoxIconType::NoIcon, *r->title, *r->text);
                return nullptr;
            },
            &request);
    }
};

std::atomic<IMessageBoxPresenter*> gPresenter{nullptr};
} // namespace

IMessageBoxPresenter* SetMessageBoxPresenter(IMessageBoxPresenter* presenter)
{
    return gPresenter.exchange(presenter);
}

void ShowMessageBox(const juce::String& text)
{
    static NativeMessageBoxPresenter native;
    IMessageBoxPresenter* presenter = gPresenter.load();
    (presenter != nullptr ? *presenter : static_cast<IMessageBoxPresenter&>(native))
        .ShowMessage("Quorvane", text);
}
