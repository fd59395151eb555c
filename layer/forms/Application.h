#pragma once

#include <memory>
#include <string>

#include "base/Exceptions.h"
#include "forms/Component.h"
#include "forms/Form.h"

// The program's one application object: it owns the forms, runs the event
// loop and shows the errors that reach it. The toolkit starts in Initialize.
class TApplication : public TComponent, public FormOwner {
public:
    TApplication();
    ~TApplication() override;

    // Starts the toolkit; later calls do nothing. Reads no command-line argument.
    void Initialize();

    // Creates a form of class FormClass owned by the application and builds it
    // from its description; `reference` points to it from the start of its
    // construction. The first form created becomes the main form. A failing
    // description frees the form, clears `reference` and throws.
    template <class FormClass>
    void CreateForm(FormClass*& reference);

    // Shows the main form and handles events until the program is told to end;
    // then shuts down. Returns at once without a main form.
    void Run();
    // Frees the forms and ends the toolkit; Initialize may start it again. A
    // process that uses forms without Run (a test, a benchmark) calls this
    // before main returns: the toolkit cannot end safely after that.
    void Shutdown() noexcept;
    // Ends the event loop, including any message box open in it.
    void Terminate();
    // Shows the exception being handled; call it only inside a catch block.
    void HandleException(TObject* sender) noexcept;
    // The modal error box: the message (with "." appended where it ends after
    // "." in character order), the title, one OK button and the error icon.
    void ShowException(const Exception& error);

    const std::string& Title() const noexcept { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    TForm* MainForm() const noexcept { return mainForm_; }

protected:
    void Removing(const TComponent& component) noexcept override;

private:
    // Told by a form it owns that it has closed; the main form's close ends the program.
    void FormClosed(const TForm& form) override;

    struct Toolkit;
    std::unique_ptr<Toolkit> toolkit_;
    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

extern TApplication* Application;

template <class FormClass>
void TApplication::CreateForm(FormClass*& reference) {
    Initialize();
    FormClass& form = CreateOwned<FormClass>();
    reference = &form;
    try {
        form.BuildFromDescription();
    } catch (...) {
        reference = nullptr;
        DestroyComponent(form);
        throw;
    }
    if (mainForm_ == nullptr) mainForm_ = &form;
}
