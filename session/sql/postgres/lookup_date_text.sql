-- A lookup date column %1 as the text the grid shows: dd/mm/yyyy, with the
-- time when it is not midnight.
CASE WHEN to_char(%1, 'HH24:MI:SS') = '00:00:00' THEN to_char(%1, 'DD/MM/YYYY') ELSE to_char(%1, 'DD/MM/YYYY HH24:MI:SS') END
