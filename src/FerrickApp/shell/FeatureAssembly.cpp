/*
 * Puts named launch or teardown steps into a given order, and holds the launch log and the base
 * part that assemblies share.
 */
#include "FerrickApp/shell/FeatureAssembly.h"

#include "Platform/Logger.h"

namespace ferrick::app {

const platform::Logger &launchLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.shell"), QStringLiteral("app.launch"));
    return logger;
}

std::vector<FeatureStep> orderedSteps(std::vector<FeatureStep> offered, const QStringList &order)
{
    std::vector<FeatureStep> result;
    result.reserve(offered.size());
    // Marks the steps already moved into the result, whose names must not be read again. Steps a,
    // b, a, c with the order b, a come out as b, a, a, c.
    std::vector<bool> placed(offered.size(), false);
    for (const QString &name : order) {
        for (std::size_t i = 0; i < offered.size(); ++i) {
            if (placed[i] || offered[i].name != name)
                continue;
            placed[i] = true;
            result.push_back(std::move(offered[i]));
        }
    }
    for (std::size_t i = 0; i < offered.size(); ++i) {
        if (placed[i])
            continue;
        launchLog().error(QStringLiteral("step \"%1\" has no place in the step order; it runs last").arg(offered[i].name));
        result.push_back(std::move(offered[i]));
    }
    return result;
}

// The token's value means nothing; its lifetime is what weakly() tests.
FeatureAssembly::FeatureAssembly(FeatureContext context)
    : m_context(context)
    , m_alive(std::make_shared<int>(0))
{
}

FeatureAssembly::~FeatureAssembly() = default;

} // namespace ferrick::app
