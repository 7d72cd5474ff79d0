#pragma once

// Fixtures of the editor tests: a processor that plays the core and records what the editor and its
// widgets send it, small test widgets that record what reaches them, and glyph sheets whose cells
// carry one coloured marker pixel each, so that a drawing shows which glyph landed where.

#include "core/VLTAudioProcessor.h"
#include "core/VLTCoreInterfaces.h"
#include "core/VLTInterfaces.h"
#include "editor/VLTEditorBase.h"
#include "support/idle_processor.h"
#include "support/save_render.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** A processor that implements the seven interfaces the editor takes and records every call. */
class FakeCore : public IdleProcessorOf<CVLTAudioProcessor>,
                 public IHostParameterChangeNotifier,
                 public IGetParameterValue,
                 public IInternalParameterChangeNotifier,
                 public ICommandHandler,
                 public IGetStateValue,
                 public IKZFStatus,
                 public IParameterValueDescriber
{
public:
    FakeCore() = default;

    // juce::AudioProcessor
    const juce::String getName() const override { return "fake"; }
    bool acceptsMidi() const override { return false; }
    bool hasEditor() const override { return true; }

    // The seven interfaces
    void SetParameterNotifyingHost(int index, float value) override { Record("set", index, value); }
    void BeginParameterChangeGesture(int index) override { Record("begin", index); }
    void EndParameterChangeGesture(int index) override { Record("end", index); }
    float GetParameterValue(int index) override
    {
        Record("get", index);
        return index >= 0 && index < 16 ? values[index] : 0.0f;
    }
    bool GetParameterData(int, int, void*) override { return false; }
    void ParameterDataChanged(int index, int, const void*, bool, bool) override { Record("data", index); }
    bool HandleCommand(int id, int argument) override
    {
        Record("command", id, static_cast<float>(argument));
        return true;
    }
    int GetProgramCount() override { return 16; }
    void GetCurrentProgramName(char* buffer) override
    {
        std::snprintf(buffer, 24, "%s", programName.c_str());
    }
    int GetCurrentProgramIndex() override { return 0; }
    void SetCurrentProgramName(const char* name) override { Record(std::string("rename ") + name); }
    void GetProgramNameAt(int, char* buffer) override
    {
        std::snprintf(buffer, 24, "%s", programName.c_str());
    }
    bool SelectProgram(int index) override
    {
        Record("select", index);
        return true;
    }
    bool IsProgramModified() override { return false; }
    juce::RecentlyOpenedFilesList* GetRecentFiles() override { return &recentFiles; }
    bool IsMidiLearnOn() override { return false; }
    void SetMidiLearnTarget(int index) override { Record("learn", index); }
    int GetMidiLearnController(int) override { return -1; }
    void GetParameterTextAt(int, char* buffer) override { std::snprintf(buffer, 16, "text"); }
    float GetParameterDefault(int) override { return 0.5f; }
    void SetAudioSettingsHandler(IAudioSettingsHandler*) override {}
    float GetTempo() override { return 120.0f; }
    void SetTempo(float bpm) override { Record("tempo", 0, bpm); }
    bool GetWindowState(int*, int*, juce::XmlElement**) override { return false; }
    bool SetWindowState(int, int, const juce::XmlElement*) override { return false; }
    float GetCpuLoad() override { return 0.0f; }
    bool SetResultsListener(int, int, IResultsFinishedCallback*) override { return false; }
    bool ReadResults(int, int, int, float*, bool, bool*) override { return false; }
    int GetActiveVoiceCount() override { return 0; }
    int GetNumValues(int) override { return 0; }
    void DescribeValue(int, int, char*) override {}
    void DescribeValueText(int, int, char*) override {}

    /** The editor made by createEditorIfNeeded. */
    CVLTEditorBase* MakeEditor() { return dynamic_cast<CVLTEditorBase*>(createEditorIfNeeded()); }

    void Record(const std::string& call, int index = 0, float value = 0.0f)
    {
        calls.push_back(call + " " + std::to_string(index) + " " + juce::String(value, 3).toStdString());
    }

    float values[16] = {};
    std::string programName = "Warm Room";
    juce::RecentlyOpenedFilesList recentFiles;
    std::vector<std::string> calls;

protected:
    juce::AudioProcessorEditor* createCoreEditor() override
    {
        auto* editor = new CVLTEditorBase(*this, CVLTEditorBase::frame_rootOnly);
        editor->setSize(505, 200); // JUCE wants a sized editor
        return editor;
    }
};

/** Counts the repaints of the component it is installed on (JUCE invalidates a component's cached
    image on every repaint, with or without a window); paints the component itself, without children. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    RepaintCounter(juce::Component& owner, int& counter) : component(owner), count(counter) {}
    void paint(juce::Graphics& g) override { component.paint(g); }
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

private:
    juce::Component& component;
    int& count;
};

/** Widget type ids of the test widgets (beyond the framework's eleven). */
enum ETestWidgetType
{
    wt_testWidget = 50,    ///< TestWidget
    wt_testContainer = 51, ///< TestWidget that takes blinks, names and clip resets
    wt_testSized = 52,     ///< TestWidget with a default size of 54 x 60
};

/** A widget that records what reaches it. */
class TestWidget : public CVLTWidget
{
public:
    explicit TestWidget(bool takesEvents = false, bool sized = false) : takes(takesEvents)
    {
        if (sized)
            SetDefaultSizeOfType(wt_rotary);
        setCachedComponentImage(new RepaintCounter(*this, repaints));
    }

    bool SetValue(float normalised) override
    {
        value = normalised;
        ++values;
        return !refuseValues;
    }
    bool SetData(int length, const void*) override
    {
        dataLength = length;
        return true;
    }
    bool Refresh() override
    {
        ++refreshes;
        refreshedWithCore = GetParameterReader() != nullptr;
        return true;
    }
    bool OptionsChanged() override
    {
        ++optionChanges;
        return true;
    }
    bool ApplyBlinkImage(int imageId) override
    {
        if (!takes)
            return false;
        shownImage = imageId;
        if (onBlinkImage)
            onBlinkImage(imageId);
        return true;
    }
    bool ApplyProgramName(const juce::String& name) override
    {
        if (!takes)
            return false;
        programName = name;
        return true;
    }
    bool ApplyResetClip() override
    {
        if (!takes)
            return false;
        ++clipResets;
        return true;
    }

    void mouseUp(const juce::MouseEvent&) override
    {
        // What a command widget does: only with a command handler.
        if (auto* handler = GetCommandHandler())
            handler->HandleCommand(GetWidgetId(), 0);
    }
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::orange);
    }

    bool takes;
    bool refuseValues = false;
    CRelaxed<float> value{-1.0f};
    int values = 0;
    int dataLength = -1;
    int refreshes = 0;
    bool refreshedWithCore = false;
    int optionChanges = 0;
    int shownImage = 0;
    std::function<void(int)> onBlinkImage; ///< called after each blink image is shown
    juce::String programName;
    int clipResets = 0;
    int repaints = 0;
    int paints = 0;
};

/** Registers the test widget types with editor. */
inline void RegisterTestWidgets(CVLTEditorBase& editor)
{
    editor.RegisterWidgetType(wt_testWidget, [] { return new TestWidget(false); });
    editor.RegisterWidgetType(wt_testContainer, [] { return new TestWidget(true); });
    editor.RegisterWidgetType(wt_testSized, [] { return new TestWidget(false, true); });
}

/** A fake core with its editor (505 x 200) and the test widget types; the editor goes first. */
struct EditorRig
{
    EditorRig()
    {
        editor.reset(core.MakeEditor());
        editor->setSize(505, 200);
        RegisterTestWidgets(*editor);
    }
    ~EditorRig() { editor.reset(); }

    /** A visible test widget in the root. */
    TestWidget* Add(int widgetId, int type = wt_testWidget, int parameter = kNoParameter,
                    int parent = wid_root)
    {
        return static_cast<TestWidget*>(
            editor->CreateWidget(parent, type, widgetId, parameter, 0, 0, 20, 20, true));
    }
    void Post(const CGuiEvent& event) { editor->GetEventQueue()->Post(event); }

    FakeCore core;
    std::unique_ptr<CVLTEditorBase> editor;
};

/** A glyph sheet of columns x rows cells of 16 x 16, transparent but for one marker pixel per cell
    at (0, markerY) whose red channel is the cell's code and whose green channel is tag. */
inline juce::Image MarkerSheet(int width, int height, juce::uint8 tag, int markerY = 0)
{
    juce::Image sheet(juce::Image::ARGB, width, height, true);
    for (int row = 0; row < height / 16; ++row)
        for (int column = 0; column < 16; ++column)
            sheet.setPixelAt(
                column * 16, row * 16 + markerY,
                juce::Colour(static_cast<juce::uint8>(row * 16 + column), tag, 0x5a, juce::uint8{255}));
    return sheet;
}

/** A drawn marker: x position, code (red) and tag (green). */
struct Marker
{
    int x;
    int code;
    int tag;
    bool operator==(const Marker& other) const
    {
        return x == other.x && code == other.code && tag == other.tag;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Marker& m)
{
    return out << "{x " << m.x << ", code " << m.code << ", tag " << m.tag << "}";
}

/** The markers in row y of image, left to right. */
inline std::vector<Marker> MarkersInRow(const juce::Image& image, int y)
{
    std::vector<Marker> found;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const juce::Colour c = image.getPixelAt(x, y);
        if (c.getAlpha() == 255 && c.getBlue() == 0x5a)
            found.push_back({x, c.getRed(), c.getGreen()});
    }
    return found;
}

/** The queued events as {widget id, kind}, oldest first; they stay queued. */
inline std::vector<std::pair<int, int>> QueuedPairs(CGuiEventQueue& queue)
{
    std::vector<std::pair<int, int>> pairs;
    std::vector<CGuiEvent> popped;
    CGuiEvent event;
    while (queue.Pop(event))
        popped.push_back(event);
    for (const CGuiEvent& e : popped)
    {
        pairs.emplace_back(e.mWidgetId, e.mKind);
        queue.Post(e);
    }
    return pairs;
}

/** Writes image as a PNG into the build folder's editor-renders folder (for looking at). */
inline void SaveRender(const juce::Image& image, const juce::String& name)
{
    SaveRenderTo("editor-renders", image, name);
}
