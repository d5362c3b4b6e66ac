#pragma once

#include <optional>

#include "jobs/download_job.h"

// A job's outcome waits here between its end and the front end's handling of the end message,
// which comes later on another thread, after the slot may already serve a new job. Only the
// latest outcomes are kept, so a front end that never asks loses nothing but memory it never had.

// Keeps the outcome of a job that held a slot (an outcome without a slot is not kept).
void NoteJobOutcome(const DownloadJobOutcome& outcome);
// The outcome of that job, once; empty when it was taken already or is too old.
std::optional<DownloadJobOutcome> TakeJobOutcome(JobId job);
