/*
 * Tracks one job as its statuses arrive: Apply folds each status into the shown text, percentage,
 * size and failure cause, and fills progress statuses with download figures from the shared rate;
 * Transfer reads the same figures later. A Text that tells a cause holds it, progress clears it,
 * and a Last below 100 percent passes it on as the end cause.
 */
#include "presenters/job_progress.h"

void JobProgress::Apply(JobStatus& status, Clock::time_point now) {
    switch (status.kind) {
        case JobStatus::Kind::Progress:
            // A length of 0 means none was told, so a size learnt earlier stays.
            if (status.streamLength != 0) m_size = status.streamLength;
            m_rate.Add(status.received, status.at);
            m_transferring = true;
            status.transfer = FiguresAt(now);
            // Bytes arriving mean the job went on past whatever failed before.
            m_cause = {};
            break;
        case JobStatus::Kind::Text:
            // A text of the job's own way means it went on past whatever failed before.
            m_cause =
                status.told == CauseKind::None ? JobCause{} : JobCause{status.told, status.text};
            m_transferring = false;
            break;
        case JobStatus::Kind::Last:
            // A failure whose last word only repeats its cause says it once.
            if (status.percent != 100 && !m_cause.text.empty() && m_cause.text != status.text) {
                status.cause = m_cause.text;
                m_endCause = m_cause;
            }
            m_cause = {};
            m_rate.Reset();
            m_transferring = false;
            m_lastWord = true;
            break;
    }
    m_text = status.Shown();
    // -1 means this status carries no percentage, so the previous one is kept.
    if (status.percent != -1) m_percent = status.percent;
}

std::optional<TransferFigures> JobProgress::Transfer(Clock::time_point now) const {
    if (!m_transferring) return std::nullopt;
    return FiguresAt(now);
}

TransferFigures JobProgress::FiguresAt(Clock::time_point now) const {
    TransferFigures figures;
    figures.size = m_size;
    figures.received = m_rate.Received();
    figures.bytesPerSecond = m_rate.BytesPerSecond(now);
    figures.secondsLeft = SecondsLeft(figures.received, figures.size, figures.bytesPerSecond);
    figures.stalledSeconds = m_rate.StalledSeconds(now);
    return figures;
}
