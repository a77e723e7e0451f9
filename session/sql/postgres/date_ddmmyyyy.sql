-- The day of the timestamp {date} as 'DDMMYYYY' text.
to_char({date}, 'DDMMYYYY')
