#pragma once

// The small interfaces through which the parameter table, the program bank, the process object
// and the editor reach the plug-in core, and the core reaches its editor.

namespace juce
{
class XmlElement;
}

/** Told when a parameter's value changes. Called with the parameter table lock held, on the thread
    that changed the value (audio thread for learned controllers, host threads, message thread). */
class IParameterChangeListener
{
public:
    virtual ~IParameterChangeListener() = default;
    /** position: sample offset in the current host block at which the change applies. */
    virtual void ParameterChanged(int position, int index, float engineValue, float normalisedValue) = 0;
};

/** Sets a parameter and tells the host; brackets drags with gestures. Any thread. */
class IHostParameterChangeNotifier
{
public:
    virtual ~IHostParameterChangeNotifier() = default;
    virtual void SetParameterNotifyingHost(int index, float normalisedValue) = 0;
    virtual void BeginParameterChangeGesture(int index) = 0;
    virtual void EndParameterChangeGesture(int index) = 0;
};

/** Reads normalised values and data of parameters. Any thread. */
class IGetParameterValue
{
public:
    virtual ~IGetParameterValue() = default;
    /** Normalised value of an automatable parameter, 0 for any other index. */
    virtual float GetParameterValue(int index) = 0;
    /** Copies a data parameter's bytes when length equals its data length. */
    virtual bool GetParameterData(int index, int length, void* destination) = 0;
};

/** Changes a data parameter without host notification. Any thread. */
class IInternalParameterChangeNotifier
{
public:
    virtual ~IInternalParameterChangeNotifier() = default;
    virtual void ParameterDataChanged(int index, int length, const void* data, bool notifyEditor,
                                      bool store) = 0;
};

/** Handles a command id with an integer argument; answers whether it was handled. */
class ICommandHandler
{
public:
    virtual ~ICommandHandler() = default;
    virtual bool HandleCommand(int id, int argument) = 0;
};

/** Told that the program state changed, with the program name (UTF-8). */
class IStateChangeNotifier
{
public:
    virtual ~IStateChangeNotifier() = default;
    virtual bool StateChanged(const char* text) = 0;
};

/** Value count and texts of stepped parameters. Called under the parameter table lock. */
class IParameterValueDescriber
{
public:
    virtual ~IParameterValueDescriber() = default;
    /** Number of steps of a stepped parameter, 0 otherwise. */
    virtual int GetNumValues(int index) = 0;
    /** Writes the text of one step into a 16-byte buffer, or nothing. */
    virtual void DescribeValue(int index, int valueIndex, char* buffer) = 0;
    /** Same as DescribeValue. */
    virtual void DescribeValueText(int index, int valueIndex, char* buffer) = 0;
};

/** Upgrades a program element of an older format version in place. */
class IProgramUpgrader
{
public:
    virtual ~IProgramUpgrader() = default;
    virtual bool UpgradeProgram(juce::XmlElement* program, int fromVersion, int toVersion) = 0;
};

/** Told that a data parameter's bytes changed; the editor hands them to its bound widgets. Any
    thread (inside the core's editor-use bracket). */
class IParameterDataListener
{
public:
    virtual ~IParameterDataListener() = default;
    virtual void ParameterDataChanged(int index, int length, const void* data) = 0;
};

/** The editor's link back to the plug-in core. */
class IVLTInternal
{
public:
    virtual ~IVLTInternal() = default;
    /** Makes the editor and every widget forget the core's interfaces; the core calls it from its
        destructor, inside the editor-use bracket, when the editor outlives it. */
    virtual void ReleaseCore() = 0;
};
