#pragma once

// The interfaces through which the editor's widgets and the standalone window read and change the
// plug-in core's state and engine status.

namespace juce
{
class RecentlyOpenedFilesList;
class XmlElement;
} // namespace juce

class IResultsFinishedCallback;

/** The standalone window that opens the audio and MIDI settings. */
class IAudioSettingsHandler
{
public:
    virtual ~IAudioSettingsHandler() = default;
    /** Message thread. */
    virtual void showAudioSettingsDialog() = 0;
};

/** Program names and selection, MIDI learn, parameter texts and defaults, tempo and the standalone
    window's saved state. Message thread unless said otherwise. */
class IGetStateValue
{
public:
    virtual ~IGetStateValue() = default;
    /** Number of program slots. Any thread. */
    virtual int GetProgramCount() = 0;
    /** Current program's name into buffer (24 bytes). */
    virtual void GetCurrentProgramName(char* buffer) = 0;
    virtual int GetCurrentProgramIndex() = 0;
    /** Renames the current program (at most 23 bytes), marks the bank modified, refreshes the host. */
    virtual void SetCurrentProgramName(const char* name) = 0;
    /** Name of program index into buffer (24 bytes). */
    virtual void GetProgramNameAt(int index, char* buffer) = 0;
    /** Selects and activates program index; always true. */
    virtual bool SelectProgram(int index) = 0;
    virtual bool IsProgramModified() = 0;
    /** The core's own list (not a copy). */
    virtual juce::RecentlyOpenedFilesList* GetRecentFiles() = 0;
    virtual bool IsMidiLearnOn() = 0;
    /** The parameter the next learned controller goes to; while learning, its old controller is removed. */
    virtual void SetMidiLearnTarget(int index) = 0;
    /** Controller learned to the parameter, -1 when none. */
    virtual int GetMidiLearnController(int index) = 0;
    /** Display text of the parameter into buffer: at most 15 bytes and a terminating zero. */
    virtual void GetParameterTextAt(int index, char* buffer) = 0;
    /** Default normalised value; 0 for an index that is not an automatable parameter. */
    virtual float GetParameterDefault(int index) = 0;
    /** The window whose settings dialog the audio settings command opens; not owned. */
    virtual void SetAudioSettingsHandler(IAudioSettingsHandler* window) = 0;
    /** Tempo kept for widgets (120 at start). Any thread. */
    virtual float GetTempo() = 0;
    virtual void SetTempo(float bpm) = 0;
    /** The saved window position and a new copy of the audio setup (null for none; the caller deletes
        it). False, touching nothing, when no preferences file is open. */
    virtual bool GetWindowState(int* x, int* y, juce::XmlElement** setup) = 0;
    /** Stores the window position and a copy of setup (may be null) and saves the preferences. False,
        touching nothing, when no preferences file is open. */
    virtual bool SetWindowState(int x, int y, const juce::XmlElement* setup) = 0;
};

/** Engine status for the meters. Any thread. */
class IKZFStatus
{
public:
    virtual ~IKZFStatus() = default;
    /** Mean CPU load of the last blocks, percent of real time. */
    virtual float GetCpuLoad() = 0;
    /** Registers listener with the results buffer of (chain, module); null unregisters. */
    virtual bool SetResultsListener(int chain, int moduleId, IResultsFinishedCallback* listener) = 0;
    /** Reads count samples of the results buffer of (chain, module). */
    virtual bool ReadResults(int chain, int moduleId, int count, float* destination, bool force,
                             bool* alreadyRead) = 0;
    /** Voice records in the upper 16 bits, records in use in the lower 16; 0 without a voice manager. */
    virtual int GetActiveVoiceCount() = 0;
};
