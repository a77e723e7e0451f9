-- Midnight of the day of the timestamp %1.
datetime(date(%1))
