#include "forms/Application.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <filesystem>
#include <new>
#include <system_error>

#include "forms/Form.h"
#include "forms/detail/DefaultTitle.h"
#include "forms/detail/ErrorBox.h"
#include "forms/detail/ReportCurrentException.h"
#include "forms/detail/Resources.h"
#include "forms/detail/WindowSystem.h"

namespace {

std::string ProgramName() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("application") : program.filename().string();
}

// Every size an icon file holds, so that the window manager picks the one
// its title bar needs at the desktop's scale.
QIcon IconOf(const std::string& file) {
    QByteArray bytes = QByteArray::fromRawData(file.data(), static_cast<qsizetype>(file.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ICO");
    QIcon icon;
    do {
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    return icon;
}

TApplication theApplication;

}  // namespace

TApplication* Application = &theApplication;

// The toolkit's application, started with the program's name as its only
// argument, so that no command-line option changes what the program does.
struct TApplication::Toolkit {
    explicit Toolkit(std::string name) : programName(std::move(name)) {}

    std::string programName;
    int argumentCount = 1;
    char* arguments[2] = {programName.data(), nullptr};
    std::unique_ptr<QApplication> application;
};

TApplication::TApplication() : TComponent(nullptr), title_(DefaultTitle(ProgramName())) {}

void ReportCurrentException(TObject* sender) noexcept { Application->HandleException(sender); }

// The toolkit's own globals are gone by the time the program's static objects
// are destroyed, so a toolkit still running then is left to the operating
// system, with the forms on it, rather than ended unsafely.
TApplication::~TApplication() {
    if (toolkit_ == nullptr) return;
    ReleaseComponents();
    (void)toolkit_.release();
}

void TApplication::Shutdown() noexcept {
    DestroyComponents();
    toolkit_.reset();
    terminated_ = false;
}

void TApplication::Initialize() {
    if (toolkit_ != nullptr) return;
    toolkit_ = std::make_unique<Toolkit>(ProgramName());
    if (QCoreApplication::instance() != nullptr) return;  // someone else runs the toolkit
    // Forms follow the desktop's scale, whatever set it (Xft.dpi, the
    // toolkit's variables, the Wayland output): their sizes are logical
    // pixels. A whole-number device pixel ratio shows a picture pixel as an
    // exact block of screen pixels; fractions still come where the user asks
    // for them by QT_SCALE_FACTOR, and paints take the nearest whole scale.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // The style's margins, spacings and icon sizes, such as the error box's,
    // are counted at 96 dpi as the forms' logical pixels are, so that the
    // rounded ratio alone scales them too. Otherwise the toolkit sizes them by
    // the desktop's unrounded scale: at 150 %, ratio 2, three quarters of
    // twice their size.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    // Without a window to open, this ends the program with a line on standard error.
    toolkit_->application = StartToolkit(toolkit_->argumentCount, toolkit_->arguments);
    if (const std::optional<std::string> icon = FindProgramIcon()) {
        const QIcon shown = IconOf(*icon);
        if (!shown.isNull()) QApplication::setWindowIcon(shown);
    }
}

void TApplication::Run() {
    if (mainForm_ != nullptr && !terminated_) {
        mainForm_->Show();
        if (!terminated_) QApplication::exec();
    }
    Shutdown();
}

void TApplication::Terminate() {
    terminated_ = true;
    if (QCoreApplication::instance() != nullptr) QCoreApplication::exit(0);
}

void TApplication::FormClosed(const TForm& form) {
    if (&form == mainForm_) Terminate();
}

void TApplication::HandleException(TObject*) noexcept {
    if (!std::current_exception()) return;
    try {
        try {
            throw;
        } catch (const Exception& error) {
            ShowException(error);
        } catch (const std::bad_alloc&) {
            ShowException(Exception("Out of memory"));
        } catch (const std::exception& error) {
            ShowException(Exception(error.what()));
        } catch (...) {
            ShowException(Exception("Unknown error"));
        }
    } catch (...) {
        // Showing the error failed too (no memory left): nothing more can be done here.
    }
}

void TApplication::ShowException(const Exception& error) {
    Initialize();
    std::string text = error.Message();
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
    ShowErrorBox(text, title_, mainForm_);
}

void TApplication::Removing(const TComponent& component) noexcept {
    if (&component == mainForm_) mainForm_ = nullptr;
}
