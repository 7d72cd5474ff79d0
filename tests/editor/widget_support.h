#pragma once

// A recording stand-in for the plug-in core, frame-coded test strips and synthesized mouse events
// for the widget tests.

#include "core/VLTCoreInterfaces.h"
#include "core/VLTInterfaces.h"
#include "editor/CoreLinks.h"
#include "editor/ImageList.h"
#include "editor/ModalSeam.h"
#include "editor/VLTWidget.h"
#include "engine/flow/kzf_results.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace widgettest
{
/** The seven interfaces of the core, answering from plain fields and recording every call that
    changes something, as text ("begin 3", "set 3 0.75", "end 3", "learn 3", "command 100007 0",
    "rename abc", "tempo 130", "listen 4 10049", "unlisten 4 10049"). */
class RecordingCore : public IHostParameterChangeNotifier,
                      public IInternalParameterChangeNotifier,
                      public IGetParameterValue,
                      public IGetStateValue,
                      public ICommandHandler,
                      public IKZFStatus,
                      public IParameterValueDescriber
{
public:
    CCoreInterfaces Interfaces()
    {
        CCoreInterfaces i;
        i.hostNotifier = this;
        i.internalNotifier = this;
        i.parameterReader = this;
        i.stateReader = this;
        i.commandHandler = this;
        i.engineStatus = this;
        i.valueDescriber = this;
        return i;
    }

    std::vector<std::string> log;
    /** Called after every SetParameterNotifyingHost, as the real core's binding would. */
    std::function<void(int, float)> echo;
    std::map<int, float> values, defaults;
    std::map<int, int> controllers;
    std::map<int, std::string> texts;
    std::map<int, std::vector<std::string>> valueNames;
    bool learning = false;
    std::string programName = "Init";
    int programIndex = 0;
    bool modified = false;
    int programCount = 16;
    float tempo = 120.0f;
    float cpuLoad = 0.0f;
    int voiceCounts = 0;
    /** What ReadResults hands out: the samples, whether the read works, whether it is old. */
    std::vector<float> results;
    bool readWorks = true;
    bool alreadyRead = false;
    std::map<std::pair<int, int>, IResultsFinishedCallback*> listeners;
    bool handlesCommands = true;

    void Record(const std::string& s) { log.push_back(s); }
    static std::string Num(float v) { return juce::String(v, 4).toStdString(); }

    // IHostParameterChangeNotifier
    void SetParameterNotifyingHost(int index, float v) override
    {
        Record("set " + std::to_string(index) + " " + Num(v));
        values[index] = v;
        if (echo)
            echo(index, v);
    }
    void BeginParameterChangeGesture(int index) override { Record("begin " + std::to_string(index)); }
    void EndParameterChangeGesture(int index) override { Record("end " + std::to_string(index)); }
    // IInternalParameterChangeNotifier
    void ParameterDataChanged(int index, int, const void*, bool, bool) override
    {
        Record("data " + std::to_string(index));
    }
    // IGetParameterValue
    float GetParameterValue(int index) override { return values.count(index) ? values[index] : 0.0f; }
    bool GetParameterData(int, int, void*) override { return false; }
    // IGetStateValue
    int GetProgramCount() override { return programCount; }
    void GetCurrentProgramName(char* buffer) override { Copy(buffer, programName, 24); }
    int GetCurrentProgramIndex() override { return programIndex; }
    void SetCurrentProgramName(const char* name) override
    {
        Record("rename " + std::string(name));
        programName = name;
    }
    void GetProgramNameAt(int index, char* buffer) override { Copy(buffer, "P" + std::to_string(index), 24); }
    bool SelectProgram(int index) override
    {
        Record("select " + std::to_string(index));
        return true;
    }
    bool IsProgramModified() override { return modified; }
    juce::RecentlyOpenedFilesList* GetRecentFiles() override { return recentFiles; }
    bool IsMidiLearnOn() override { return learning; }
    void SetMidiLearnTarget(int index) override { Record("learn " + std::to_string(index)); }
    int GetMidiLearnController(int index) override
    {
        return controllers.count(index) ? controllers[index] : -1;
    }
    void GetParameterTextAt(int index, char* buffer) override { Copy(buffer, texts[index], 16); }
    float GetParameterDefault(int index) override { return defaults.count(index) ? defaults[index] : 0.0f; }
    void SetAudioSettingsHandler(IAudioSettingsHandler*) override {}
    float GetTempo() override { return tempo; }
    void SetTempo(float bpm) override
    {
        Record("tempo " + Num(bpm));
        tempo = bpm;
    }
    bool GetWindowState(int*, int*, juce::XmlElement**) override { return false; }
    bool SetWindowState(int, int, const juce::XmlElement*) override { return false; }
    // ICommandHandler
    bool HandleCommand(int id, int argument) override
    {
        Record("command " + std::to_string(id) + " " + std::to_string(argument));
        return handlesCommands;
    }
    // IKZFStatus
    float GetCpuLoad() override { return cpuLoad; }
    bool SetResultsListener(int chain, int moduleId, IResultsFinishedCallback* listener) override
    {
        Record((listener != nullptr ? "listen " : "unlisten ") + std::to_string(chain) + " " +
               std::to_string(moduleId));
        listeners[{chain, moduleId}] = listener;
        return true;
    }
    bool ReadResults(int, int, int count, float* destination, bool, bool* old) override
    {
        for (int i = 0; i < count; ++i)
            destination[i] = i < static_cast<int>(results.size()) ? results[static_cast<size_t>(i)] : 0.0f;
        if (old != nullptr)
            *old = alreadyRead;
        return readWorks;
    }
    int GetActiveVoiceCount() override { return voiceCounts; }
    // IParameterValueDescriber
    int GetNumValues(int index) override { return static_cast<int>(valueNames[index].size()); }
    void DescribeValue(int index, int valueIndex, char* buffer) override
    {
        DescribeValueText(index, valueIndex, buffer);
    }
    void DescribeValueText(int index, int valueIndex, char* buffer) override
    {
        const auto& names = valueNames[index];
        if (valueIndex >= 0 && valueIndex < static_cast<int>(names.size()))
            Copy(buffer, names[static_cast<size_t>(valueIndex)], 16);
    }

    juce::RecentlyOpenedFilesList* recentFiles = nullptr;

private:
    static void Copy(char* buffer, const std::string& s, size_t size)
    {
        const size_t n = std::min(s.size(), size - 1);
        std::memcpy(buffer, s.data(), n);
        buffer[n] = 0;
    }
};

/** A film strip of frames frames of w x h whose frame f is filled with the colour (red f & 255,
    green marker, blue f >> 8), so a painted pixel tells which frame was drawn. */
inline juce::Image* MakeFrameStrip(int frames, int w, int h, juce::uint8 marker = 0)
{
    auto* image = new juce::Image(juce::Image::ARGB, frames * w, h, true);
    juce::Graphics g(*image);
    for (int f = 0; f < frames; ++f)
    {
        g.setColour(
            juce::Colour(static_cast<juce::uint8>(f & 255), marker, static_cast<juce::uint8>(f >> 8)));
        g.fillRect(f * w, 0, w, h);
    }
    return image;
}

/** The frame a pixel of a frame-coded strip shows (see MakeFrameStrip). */
inline int FrameOf(juce::Colour c)
{
    return c.getRed() + (c.getBlue() << 8);
}

/** A plain picture of one colour. */
inline juce::Image* MakeSolid(int w, int h, juce::Colour colour)
{
    auto* image = new juce::Image(juce::Image::ARGB, w, h, true);
    image->clear(image->getBounds(), colour);
    return image;
}

/** Paints the widget (without children) into a new transparent picture of its size. */
inline juce::Image Paint(juce::Component& widget)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, widget.getWidth()), juce::jmax(1, widget.getHeight()),
                      true);
    juce::Graphics g(image);
    widget.paint(g);
    return image;
}

/** True when no pixel of image is drawn. */
inline bool IsBlank(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

/** A mouse event on component at (x, y) with the given keys; downAt is where the button went down. */
inline juce::MouseEvent Mouse(juce::Component& component, float x, float y,
                              juce::ModifierKeys mods = juce::ModifierKeys(), juce::Point<float> downAt = {})
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, y}, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, downAt, now, 1, false);
}

inline juce::MouseWheelDetails Wheel(float deltaX, float deltaY)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    return wheel;
}

const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys kCtrl(juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys kAlt(juce::ModifierKeys::altModifier);

/** Answers the editor's modal calls without a display: records each menu's items and answers a
    chosen item; runs a dialog through a test function. */
class AnsweringPresenter : public IModalPresenter
{
public:
    struct Item
    {
        int id;
        std::string text;
        bool enabled;
        bool separator;
    };
    /** Item id to answer for the next menus (0 dismisses). */
    int menuAnswer = 0;
    int menusShown = 0;
    std::vector<Item> lastMenu;
    /** Called with the dialog's content; answers the modal result. */
    std::function<int(juce::Component&)> dialog;
    int dialogsShown = 0;
    int modalLoops = 0;
    std::function<void()> duringMenu;

    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options&) override
    {
        ++menusShown;
        lastMenu.clear();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            lastMenu.push_back({item.itemID, item.text.toStdString(), item.isEnabled, item.isSeparator});
        }
        if (duringMenu)
            duringMenu();
        return menuAnswer;
    }
    int RunDialog(const juce::String&, juce::Component& content, const std::function<int()>&) override
    {
        ++dialogsShown;
        return dialog ? dialog(content) : 0;
    }
    int RunModalLoop(juce::Component&) override
    {
        ++modalLoops;
        return 0;
    }
};

/** A widget of type T with an image list, connected to a recording core and bound to parameter. */
template <typename T> struct Rig
{
    RecordingCore core;
    CImageList images;
    T widget;

    explicit Rig(int parameter = 0, int w = 0, int h = 0)
    {
        widget.SetImageList(&images);
        widget.SetParameter(parameter);
        widget.SetInterfaces(core.Interfaces());
        widget.setSize(w > 0 ? w : widget.GetDefaultWidth(), h > 0 ? h : widget.GetDefaultHeight());
    }
    /** The calls recorded since the last Take. */
    std::vector<std::string> Take()
    {
        std::vector<std::string> calls;
        calls.swap(core.log);
        return calls;
    }
};
} // namespace widgettest
