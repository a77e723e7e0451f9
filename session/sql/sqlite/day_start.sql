-- Midnight of the day of the timestamp {date}.
datetime(date({date}))
