#pragma once
// The live demo (--live): every few seconds one of today's jobs that is due
// moves one state on (allocated, picked up, completed), and now and then a
// new job is booked. Each change goes out on the job lists as any change does,
// the driver's device reports it, and it joins his message log.
class ServerContext;

namespace LiveDemo {

void Start(ServerContext &server);

} // namespace LiveDemo
