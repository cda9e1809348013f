# assets: filled next
