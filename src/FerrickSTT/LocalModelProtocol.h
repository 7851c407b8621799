#pragma once

#include "FerrickSTT/LocalHttpClient.h"
#include "FerrickSTT/TranscriptCleanupModel.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ferrick::stt {

/// The chat-completions dialect that local model services speak: the model
/// list ("/v1/models") and one chat completion ("/v1/chat/completions").
namespace LocalModelProtocol {

inline const QString modelsPath = QStringLiteral("/v1/models");
inline const QString chatPath = QStringLiteral("/v1/chat/completions");

/// The first model the service lists; none when it did not answer, is still
/// loading (any status but 200) or lists none.
std::optional<QString> firstModel(const LocalHttpAnswer &answer);

/// One chat completion of `model`: the instructions as the system message,
/// the transcript framed by <transcript> tags as the user's, temperature 0,
/// no streaming.
QByteArray chatBody(const QString &model, const QString &instructions, const QString &text);

/// The reply's text, or Refused when the service's content filter stopped
/// it or the model refused, or Failed for anything else (no answer, an error
/// status, no text).
CleanupModelReply chatReply(const LocalHttpAnswer &answer);

} // namespace LocalModelProtocol

} // namespace ferrick::stt
