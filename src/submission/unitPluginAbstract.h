// The generic plug-in: a caption, an owned list of commands and the validation system it works on.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TPlyxValidationSystem;

//! One command of a plug-in.
class TPluginCommand {
public:
    virtual ~TPluginCommand() = default;
    //! Runs the command.
    virtual void Execute() = 0;
    //! Display text of the command.
    std::string Caption;
};

//! The commands of a plug-in, in the order they were added (not owned).
class TPluginCommandList {
public:
    //! Appends Command; returns its index.
    int Add(TPluginCommand* Command);
    //! The number of commands.
    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    //! The command at Index.
    TPluginCommand* Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
    //! Forgets every command.
    void Clear() noexcept { FItems.clear(); }

private:
    std::vector<TPluginCommand*> FItems;
};

//! The base of a plug-in: it frees its commands from the last to the first.
class TPluginAbstract {
public:
    TPluginAbstract() = default;
    virtual ~TPluginAbstract();
    TPluginAbstract(const TPluginAbstract&) = delete;
    TPluginAbstract& operator=(const TPluginAbstract&) = delete;

    //! Display text of the plug-in.
    std::string Caption;
    //! The plug-in's commands.
    TPluginCommandList Commands;
    //! The validation system the plug-in works on (not owned); set by the caller after construction.
    TPlyxValidationSystem* ValidationSystem = nullptr;

protected:
    //! Appends Command to Commands and keeps it until the plug-in is freed.
    template <class T> T* Own(std::unique_ptr<T> Command) {
        T* Raw = Command.get();
        Commands.Add(Raw);
        FOwned.push_back(std::move(Command));
        return Raw;
    }

private:
    std::vector<std::unique_ptr<TPluginCommand>> FOwned;
};
