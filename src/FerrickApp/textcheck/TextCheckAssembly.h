#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"

#include <memory>

namespace ferrick::textcheck {
class ResidentHarperRunner;
class TextCheckSession;
class TextCheckSettings;
} // namespace ferrick::textcheck

namespace ferrick::app {

/// Text checking in the running application: the one `TextCheckSettings`
/// (made with the delegate), the session of the notes editor, built on its
/// first use with the live checker (system dictionary, own rules and, when a
/// program is found, Harper: the bundled "Contents/Resources/harper-cli" kept
/// resident, a program named by HARPER_CLI_PATH or placed at
/// "TextCheck/harper-cli" in the data folder run once per check), the
/// Experimental page's rows, and the teardown step "text check" that shuts the
/// resident checker down (the session goes with the assembly).
class TextCheckAssembly final : public FeatureAssembly
{
public:
    explicit TextCheckAssembly(FeatureContext context);
    ~TextCheckAssembly() override;

    std::vector<FeatureStep> teardownSteps() override;
    void addSettings(settings::SettingsView &view) override;

    textcheck::TextCheckSettings &settings() const { return *m_settings; }
    /// The session, built on the first call.
    textcheck::TextCheckSession *session();

private:
    void stop();

    std::unique_ptr<textcheck::TextCheckSettings> m_settings;
    std::shared_ptr<textcheck::ResidentHarperRunner> m_resident;
    std::unique_ptr<textcheck::TextCheckSession> m_session;
};

} // namespace ferrick::app
